/*
 * Turns the arguments into one start action and builds the texts printed for it. Nothing here
 * prints or exits: the caller acts on the returned values. The same `automation_accepted` value
 * should go to the parser and the help text, so that the help lists exactly what is accepted.
 */
#include "shell/command_line.h"

namespace korvel::shell {

command_line parse_command_line(const std::vector<std::string>& args, bool automation_accepted) {
    command_line parsed;
    for (const std::string& arg : args) {
        // A lone "-" counts as an option and, matching none, ends as a usage error.
        if (arg.empty() || arg[0] != '-') continue;
        if (arg == "--help" || arg == "-h") {
            parsed.action = start_action::help;
        } else if (arg == "--version") {
            // Help outranks version in either order: both "--help --version" and "--version
            // --help" give help.
            if (parsed.action != start_action::help) parsed.action = start_action::version;
        } else if (arg == automation_flag && automation_accepted) {
            // Only sets a flag and leaves the action alone. Where the build does not accept it,
            // the same argument falls through to the unknown options.
            parsed.automation = true;
        } else {
            // The first unknown option wins over everything else: nothing runs on a typo.
            return {start_action::usage_error, false, arg};
        }
    }
    // Without any option this is still the default, a normal run.
    return parsed;
}

std::string help_text(bool automation_accepted) {
    // Short lines with spaces: the manual page is made from this text (help2man) and groff
    // can only fill lines it can break.
    std::string text =
        "用法: korvel [选项]\n"
        "\n"
        "Korvel 是 Zentiro 兑换服务的桌面客户端。\n"
        "同一用户只运行一个 Korvel，再次启动会把已打开的窗口带到前面。\n"
        "\n"
        "选项:\n"
        "  -h, --help             显示本帮助并退出\n"
        "      --version          显示版本并退出\n";
    if (automation_accepted) text += "      --automation       允许 WebDriver 会话控制窗口 (仅限测试构建)\n";
    text +=
        "\n"
        "数据文件夹:\n"
        "  $XDG_DATA_HOME/one.zentiro.client (未设置 XDG_DATA_HOME 时为\n"
        "  ~/.local/share/one.zentiro.client), 仅所有者可访问. 其中有 Cookie 文件\n"
        "  zentiro-cookies.txt, 网页视图的存储在 webview/ 下.\n"
        "\n"
        "环境变量:\n"
        "  KORVEL_HARDWARE_ACCELERATION=1  用 GPU 合成绘制 (默认在 CPU 上绘制)\n"
        "  JSC_useJIT=1                    保留 JavaScript 的 JIT (默认关闭)\n"
        "  KORVEL_ENGINE_ALLOCATOR=1       网页引擎用自己的内存分配器 (默认用系统的 malloc)\n";
    return text;
}

std::string version_text(std::string_view version) { return "korvel " + std::string(version) + "\n"; }

std::string usage_error_text(std::string_view option) {
    return "korvel: 未知选项 " + std::string(option) + "\n用 korvel --help 查看可用的选项。\n";
}

}  // namespace korvel::shell
