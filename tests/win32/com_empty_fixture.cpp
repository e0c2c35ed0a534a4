// A library without any COM export, for the "entry point missing" paths of the COM runtime tests.
extern "C" __attribute__((visibility("default"))) int WinsimEmptyFixture() {
  return 42;
}
