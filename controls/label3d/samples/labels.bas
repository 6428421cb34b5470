# Prints the version; each click on the Sound label changes its caption.
print "Version", Sound.Version
on Sound.Clicked
  set Sound.Caption = "Clicked, now " & Sound.Width & " wide"
  print "clicked"
end
