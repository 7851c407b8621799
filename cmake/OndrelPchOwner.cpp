// Compiled only so that its target owns a precompiled header the modules or
// the test executables share. The test owner is an executable, hence main();
// the library owner is linked by nobody. No definitions of their own: GCC
// refuses a precompiled header made with a macro its user lacks.
int main()
{
    return 0;
}
