// Test tool: prints the document-start script for a secret and an origin, so the script can
// run in Node against a stand-in of the engine's window (document_script_test.mjs).
#include <iostream>

#include "win32_webview2/webview2_scripts.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: korvel_webview2_script_dump <secret> <origin>\n";
        return 2;
    }
    std::cout << korvel::shell::win32::document_start_script(argv[1], argv[2]);
    return 0;
}
