# Labels of every kind: raised and inset, with and without a border and a
# shadow, aligned in several ways, and one that raises Clicked (and plays
# its wave file once one is attached in design mode).
Library "embosslbl"
Begin Form Labels
  Caption = "Label3D"
  Left = 60
  Top = 60
  Width = 360
  Height = 230
  BackColor = &H00C0C0C0
  Begin Label3D Title
    BackColor = &H00C0C0C0
    Caption = "Raised, shadowed"
    Left = 10
    Top = 10
    Width = 160
    Height = 36
    FontBold = True
    FontSize = 12
    AlignHor = 1
    AlignVert = 1
    TextShadow = True
    TextShadowCol = &H00FFFFFF
    ForeColor = &H00800000
  End
  Begin Label3D Inset
    BackColor = &H00C0C0C0
    Caption = "Inset"
    Left = 180
    Top = 10
    Width = 160
    Height = 36
    Raised = False
    AlignHor = 2
    AlignVert = 2
  End
  Begin Label3D Plain
    BackColor = &H00C0C0C0
    Caption = "No border, wide bevel"
    Left = 10
    Top = 60
    Width = 160
    Height = 40
    Border = False
    BorderWidth = 4
    AlignVert = 1
  End
  Begin Label3D Flat
    Caption = "Flat, teal"
    Left = 180
    Top = 60
    Width = 160
    Height = 40
    BorderWidth = 0
    BackColor = &H00808000
    ForeColor = &H00FFFFFF
  End
  Begin Label3D Sound
    BackColor = &H00C0C0C0
    Caption = "Click me"
    Left = 10
    Top = 120
    Width = 330
    Height = 50
    AlignHor = 1
    AlignVert = 1
    WaveEnabled = True
    WaveStyle = 1
  End
End
