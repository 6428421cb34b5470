# A sample script for fruit.frm: fills the list, and tells on every click
# how many items are selected. Close the window to end it.
call Fruits.AddItem "pear"
call Fruits.AddItem "apple"
call Fruits.AddItem "fig"
call Fruits.AddItem "plum"
print Fruits.ListCount, "items, the first is", Fruits.List(0)
on Fruits.Click
  set Title.Caption = Fruits.SelCount & " selected"
  print "selected:", Fruits.SelCount
end
on Title.Clicked
  set Fruits.Empty = True
  set Title.Caption = "Emptied"
end
