# A sample script: counts the clicks on Counter.
set Greeting.Caption = "Hello from the script"
print "Counter starts at", Counter.Count
on Counter.Click
  call Counter.Method5 1
  set Counter.Caption = "Clicked " & Counter.Count & " times"
  print "clicks:", Counter.Count
end
