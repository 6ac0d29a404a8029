// A native library that only the loader tests load, so they can watch it
// being loaded and released. Plain C symbols only: nothing here may keep the
// library resident once its last handle is released.
extern "C" __attribute__((visibility("default"))) int KelLoaderFixtureAnswer()
{
	return 42;
}
