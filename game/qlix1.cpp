// The game's top level: start-up, the producer logo, the title loop, the main menu
// and the quit dialog.
int main() { return 0; }
