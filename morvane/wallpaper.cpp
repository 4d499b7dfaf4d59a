// placeholder: the rotator is being written
int main() { return 0; }
