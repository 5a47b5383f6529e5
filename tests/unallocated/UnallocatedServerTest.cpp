// The unallocated list against the test server's demo site (filled in below).
