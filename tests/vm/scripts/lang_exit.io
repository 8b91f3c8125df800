// exit ends the script with its code; try does not stop it.
"before" println
leave := method(try(exit(3)); "after try" println)
leave
"after exit" println
