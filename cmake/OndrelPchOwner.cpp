// Compiled only so that its target owns a precompiled header the modules and
// test executables share.
#ifdef ONDREL_PCH_OWNER_MAIN
int main()
{
    return 0;
}
#endif
