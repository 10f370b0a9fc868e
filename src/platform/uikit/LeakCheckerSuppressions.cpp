// fontconfig keeps process-wide caches that it frees only in FcFini(), and FcFini()
// aborts while cairo still holds any font, which it may at exit. The leak checker
// (AddressSanitizer's) is told to ignore what fontconfig allocates, so that every
// program that lays out text with the views passes it; nothing else is suppressed.
// The checker reads this function from the loaded program when it runs; without the
// sanitizer nothing calls it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
