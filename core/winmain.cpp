#include "core/winmain.h"

#include "core/message_boxes.h"

int WinMain(pf::HINSTANCE, pf::HINSTANCE, const char*, int) {
    error_box("ゲームが正常にインストールされていません。");
    return 0;
}
