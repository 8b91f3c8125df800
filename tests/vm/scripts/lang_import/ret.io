return 5
6
