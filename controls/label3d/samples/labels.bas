# Counts the clicks on the Sound label and shows them in its caption.
print "Version", Sound.Version
on Sound.Clicked
  set Sound.Caption = "Clicked, now " & Sound.Width & " wide"
  print "clicked"
end
