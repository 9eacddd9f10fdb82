// The compiled header of the test programs is made with this (empty) source.
