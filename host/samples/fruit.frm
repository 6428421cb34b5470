# A sample form with the two control libraries: a raised label and a list
# box with multiple selection. Open it with: host design fruit.frm
Library "embosslbl"
Library "picklist"
Begin Form Fruit
  Caption = "Fruit"
  Left = 40
  Top = 40
  Width = 360
  Height = 220
  BackColor = &H00C0C0C0
  Begin Label3D Title
    Left = 10
    Top = 10
    Width = 170
    Height = 40
    Caption = "Pick some fruit"
    BackColor = &H00C0C0C0
    AlignHor = 1
    AlignVert = 1
    TextShadow = True
  End
  Begin PickList Fruits
    Left = 200
    Top = 10
    Width = 140
    Height = 150
    Style = 2
    Sorted = True
  End
End
