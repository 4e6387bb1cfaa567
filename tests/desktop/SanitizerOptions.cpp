// Mesa and SDL keep a few KB of driver state alive until exit; in sanitizer
// builds that would fail every desktop test, so leak checks are off here
// (address and undefined-behaviour checks stay on).
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}
