// sample disc writers
