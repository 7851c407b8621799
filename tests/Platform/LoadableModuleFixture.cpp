// A small module for the loader's tests: one entry that answers 42. Its
// loaded contents make up most of the file, as a real module's do, so a cut
// through its middle cuts through them.
__attribute__((used)) static const unsigned char payload[64 * 1024] = {42};

extern "C" __attribute__((visibility("default"))) int ondrel_test_module_answer()
{
    const unsigned char *volatile read = payload;
    return read[0];
}
