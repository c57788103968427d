// A tiny program for the version tests: built once with a version note and once without.
int main() {
    return 0;
}
