// Builds the precompiled header that every test program of the tree reuses.
int main() { return 0; }
