/* The baseline for start-up cost: a statically linked program that does
   nothing, the least any command can cost. */
int main(void) { return 0; }
