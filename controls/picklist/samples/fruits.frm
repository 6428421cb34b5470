# A sample form: a sorted PickList of extended selection.
Library "picklist"
Begin Form Fruits
  Caption = "Fruits"
  Left = 40
  Top = 40
  Width = 300
  Height = 220
  Begin PickList Basket
    Left = 12
    Top = 12
    Width = 160
    Height = 150
    Style = 1
    Sorted = True
  End
End
