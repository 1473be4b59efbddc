#include "core/winmain.h"

int main() {
    // SW_SHOWNORMAL
    return WinMain(nullptr, nullptr, "", 1);
}
