# A sample script: fills the Basket, then tells what the user picks.
call Basket.AddItem "Cherry"
call Basket.AddItem "apple"
call Basket.AddItem "Banana"
call Basket.AddItem "date"
call Basket.AddItem "Elderberry"
call Basket.AddItem "fig"
call Basket.AddItem "Grape"
set Basket.ItemData(0) = 12
set Basket.Selected(1) = True
print "items:", Basket.ListCount, "first:", Basket.List(0)
set Basket.FindString = "EL"
print "found:", Basket.FindString, "at", Basket.FindIndex
on Basket.Click
  print "selected:", Basket.SelCount
end
on Basket.DblClick
  print "double-clicked:", Basket.List(Basket.SelList(0))
end
