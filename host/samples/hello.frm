# A sample form: two Probe controls (the host's own test control).
Library "probe"
Begin Form Hello
  Caption = "Hello"
  Left = 40
  Top = 40
  Width = 320
  Height = 200
  BackColor = &H00C0C0C0
  Begin Probe Greeting
    Caption = "Hello, world"
    Left = 20
    Top = 20
    Width = 200
    Height = 24
    BackColor = &H00FFFFFF
    ForeColor = &H00800000
  End
  Begin Probe Counter
    Caption = "Click me"
    Left = 20
    Top = 60
    Width = 120
    Height = 30
    BackColor = &H0000FFFF
    Count = 0
  End
End
