"inner2 result"
