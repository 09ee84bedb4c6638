/*
 * Turns a wide command line into adb client actions. AdbRunCommandLine splits the line into words,
 * keeping each as code-page text and as its wide original. AdbDispatch then consumes the leading
 * global options (-s serial, -H host, -P port, persist) and routes the first remaining word to a
 * handler. Each handler builds a service string and hands it to the client, shell and sync
 * helpers. Server-addressed services use the prefix "host" or "host-serial:<serial>". Follow-up
 * commands re-enter dispatch through AdbDispatchWithSerial, so the chosen serial carries over.
 */
#include "adb/AdbCommandLine.h"

#include "adb/AdbClient.h"
#include "adb/AdbShell.h"
#include "adb/AdbSync.h"
#include "adb/sysdeps_win32.h"
#include "base/BridgeUtil.h"
#include "win32/TextConvert.h"

#include <windows.h>
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace {

// Forward refuses a prefix of 64 bytes or more with "serial too long", before any service string
// is built.
constexpr size_t kForwardPrefixBuffer = 64;
// Device command services such as "reboot:recovery" must stay under 100 bytes, or the command
// fails with "command too long".
constexpr size_t kDeviceCommandBuffer = 100;
// Pause before a persistent shell waits for the device again.
constexpr DWORD kPersistPauseMs = 1000;

// The text stays as given, and the wide form is converted from it through kAdbWordCodePage, so
// both fields of the word agree.
AdbWord Word(const std::string& text) { return {text, AnsiToWide(text, kAdbWordCodePage)}; }

// Phone paths come from the wide form, converted to UTF-8, rather than from the code-page text.
std::string Remote(const AdbWord& word) { return WideToUtf8(word.wide); }

// Runs a service and appends its whole stream; false when it did not open.
bool RunStream(const AdbTarget& target, const std::string& service, std::string& output) {
    // A negative descriptor means the service never opened; nothing is read and nothing needs
    // closing.
    int fd = AdbConnectService(target, service, output);
    if (fd < 0) return false;
    AdbReadToOutput(fd, output);
    HandleClose(fd);
    return true;
}

// Only the words after the command are quoted, and only when empty or holding a space: {"ls","my
// dir",""} gives shell:ls "my dir" "".
std::string ShellText(const std::vector<AdbWord>& args) {
    std::string text = "shell:" + args[0].text;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i].text;
        text += ' ';
        if (a.empty() || a.find(' ') != std::string::npos) {
            text += '"' + a + '"';
        } else {
            text += a;
        }
    }
    return text;
}

// strtol with base 0 also accepts hex and octal forms: "0x1F90" passes as 8080. "80a" fails
// because parsing stops before the end.
bool PortWordIsValid(const std::string& port) {
    if (port.empty()) {
        fprintf(stderr, "adb: port number must be a positive number less than 65536. Got empty string.\n");
        return false;
    }
    char* end = nullptr;
    long value = strtol(port.c_str(), &end, 0);
    if (*end != '\0' || value <= 0 || value > 65535) {
        fprintf(stderr, "adb: port number must be a positive number less than 65536. Got \"%s\"\n", port.c_str());
        return false;
    }
    return true;
}

// Leading dash words are options, and only one of the four is allowed; a second or unknown option
// returns 1. For example, --no-rebind tcp:1 tcp:2 sends "<prefix>:forward:norebind:tcp:1;tcp:2".
int Forward(const AdbTarget& target, const std::string& prefix, const std::vector<AdbWord>& args, std::string& output) {
    std::string option;
    size_t i = 0;
    for (; i < args.size() && !args[i].text.empty() && args[i].text[0] == '-'; ++i) {
        const std::string& w = args[i].text;
        if ((w != "--list" && w != "--remove" && w != "--remove-all" && w != "--no-rebind") || !option.empty()) return 1;
        option = w;
    }
    // The number of words after the option, checked per option: 0 for --list and --remove-all, 1
    // for --remove, 2 otherwise.
    size_t rest = args.size() - i;
    if (prefix.size() >= kForwardPrefixBuffer) {
        fprintf(stderr, "error: serial too long\n");
        return 1;
    }
    std::string service;
    // The list is printed straight to stdout, not appended to output.
    if (option == "--list") {
        if (rest != 0) return 1;
        std::optional<std::string> list = AdbQueryText(target, prefix + ":list-forward", output);
        if (!list) return 1;
        printf("%s", list->c_str());
        return 0;
    }
    if (option == "--remove-all") {
        if (rest != 0) return 1;
        service = prefix + ":killforward-all";
    } else if (option == "--remove") {
        if (rest != 1) return 1;
        service = prefix + ":killforward:" + args[i].text;
    } else if (option == "--no-rebind") {
        if (rest != 2) return 1;
        service = prefix + ":forward:norebind:" + args[i].text + ";" + args[i + 1].text;
    } else {
        if (rest != 2) return 1;
        service = prefix + ":forward:" + args[i].text + ";" + args[i + 1].text;
    }
    return AdbServiceCommand(target, service, output) == 0 ? 0 : 1;
}

// No arguments opens an interactive shell. For the "hell" command, each run is wrapped in
// red-background, yellow-text escape codes and reset afterwards.
int Shell(const AdbTarget& target, bool persist, bool highlight, const std::vector<AdbWord>& args, std::string& output) {
    if (args.empty()) return AdbInteractiveShell(target, output);
    const std::string text = ShellText(args);
    for (;;) {
        if (highlight) printf("\x1b[41;33m");
        bool opened = RunStream(target, text, output);
        if (highlight) printf("\x1b[0m");
        // A single run returns 0 if the service opened and -1 if it did not, whatever the remote
        // command itself did.
        if (!persist) return opened ? 0 : -1;
        // Persistent shells run again once the phone is back; they stop when
        // the server no longer answers.
        fprintf(stderr, "\n- waiting for device -\n");
        Sleep(kPersistPauseMs);
        std::string scratch;
        // The wait is a nested dispatch with the same serial, and its output is discarded. Only a
        // failed wait ends the loop.
        if (AdbDispatchWithSerial(scratch, target.serial, {Word("wait-for-device")}) != 0) return opened ? 0 : -1;
    }
}

// The last word is the local target. "-r" turns the shot only as the first of exactly two words,
// as in "shortcut -r shot.png".
int Framebuffer(const AdbTarget& target, const std::vector<AdbWord>& args, std::string& output) {
    if (args.empty()) return 1;
    bool turned = args.size() == 2 && args[0].text == "-r";
    return AdbFramebufferShot(target, args.back().wide, turned, output);
}

// Polls every 250 ms and returns 0 once the query fails.
int StatusWindow(const AdbTarget& target, const std::string& prefix) {
    // Prints the phone's state whenever it changes, until the server is gone.
    std::string last;
    for (;;) {
        std::string scratch;
        std::optional<std::string> state = AdbQueryText(target, prefix + ":get-state", scratch);
        if (!state) return 0;
        if (*state != last) printf("State: %s\n", state->c_str());
        last = *state;
        Sleep(250);
    }
}

}  // namespace

// Prepends "-s <serial>" so a nested command reaches the same device.
int AdbDispatchWithSerial(std::string& output, const std::optional<std::string>& serial,
                          const std::vector<AdbWord>& words) {
    std::vector<AdbWord> all;
    if (serial) {
        all.push_back(Word("-s"));
        all.push_back(Word(*serial));
    }
    all.insert(all.end(), words.begin(), words.end());
    return AdbDispatch(output, all);
}

int AdbDispatch(std::string& output, const std::vector<AdbWord>& words) {
    AdbTarget target;
    bool persist = false;
    size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& w = words[i].text;
        // These words are skipped wherever they appear among the options.
        if (w == "nodaemon" || w == "fork-server") continue;
        if (w == "persist") {
            persist = true;
        } else if (w.compare(0, 2, "-s") == 0) {
            if (w.size() > 2 && w[2] >= '0' && w[2] <= '9') {
                target.serial = w.substr(2);
            } else if (w.size() == 2 && i + 1 < words.size()) {
                target.serial = words[++i].text;
            } else {
                return 1;
            }
        } else if (w.compare(0, 2, "-H") == 0) {
            if (w.size() > 2) {
                target.host = w.substr(2);
            } else if (i + 1 < words.size()) {
                target.host = words[++i].text;
            } else {
                return 1;
            }
        } else if (w.compare(0, 2, "-P") == 0) {
            // The port comes attached or from the next word; when neither exists, the empty string
            // fails validation. The value is only checked, not stored.
            std::string port = w.size() > 2 ? w.substr(2) : i + 1 < words.size() ? words[++i].text : std::string();
            if (!PortWordIsValid(port)) return 1;
        } else {
            // The first word that is not an option is the command.
            break;
        }
    }
    // A line with only options, or no words at all, returns 1.
    if (i >= words.size()) return 1;
    const std::string command = words[i].text;
    const std::vector<AdbWord> args(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    const std::string prefix = target.serial ? "host-serial:" + *target.serial : "host";

    if (command == "devices") {
        // Sends "host:devices" or "host:devices-l", with the flag appended without a separator.
        // The header goes to the console and the list into output.
        if (args.size() > 1 || (args.size() == 1 && args[0].text != "-l")) {
            fprintf(stderr, "Usage: adb devices [-l]\n");
            return 1;
        }
        std::optional<std::string> list =
            AdbQueryText(target, "host:" + command + (args.empty() ? "" : args[0].text), output);
        if (!list) return 1;
        ConsoleText("List of devices attached \n");
        output += *list;
        return 0;
    }
    if (command == "connect" || command == "disconnect") {
        bool connect = command == "connect";
        // connect needs exactly one address, disconnect at most one. A bare disconnect sends
        // "host:disconnect:" with nothing after the colon.
        if (connect ? args.size() != 1 : args.size() > 1) {
            fprintf(stderr, connect ? "Usage: adb connect <host>[:<port>]\n"
                                    : "Usage: adb disconnect [<host>[:<port>]]\n");
            return 1;
        }
        std::optional<std::string> reply =
            AdbQueryText(target, "host:" + command + ":" + (args.empty() ? "" : args[0].text), output);
        if (!reply) return 1;
        output += *reply;
        return 0;
    }
    if (command == "shell" || command == "hell") return Shell(target, persist, command == "hell", args, output);
    if (command == "kill-server") {
        // Connects straight to the server port rather than through a service. When nothing answers
        // there, the server is already gone and the command counts as success.
        int fd = target.host ? NetworkConnect(target.host->c_str(), kAdbServerPort) : LoopbackConnect(kAdbServerPort);
        if (fd < 0) return 0;
        std::string frame = AdbRequestFrame("host:kill");
        int result = WriteExactly(fd, frame.data(), frame.size());
        HandleClose(fd);
        return result == 0 ? 0 : 1;
    }
    // The optional argument follows a colon: "reboot recovery" sends "reboot:recovery", and a bare
    // "root" sends "root:".
    if (command == "remount" || command == "reboot" || command == "tcpip" || command == "usb" || command == "root") {
        if (args.size() > 1) return 1;
        std::string service = command + ":" + (args.empty() ? "" : args[0].text);
        if (service.size() >= kDeviceCommandBuffer) {
            fprintf(stderr, "error: command too long\n");
            return 1;
        }
        return RunStream(target, service, output) ? 0 : 1;
    }
    if (command == "reboot-bootloader") {
        if (!args.empty()) return 1;
        return RunStream(target, "reboot:bootloader", output) ? 0 : 1;
    }
    if (command == "bugreport") {
        if (!args.empty()) return 1;
        return AdbDispatchWithSerial(output, target.serial, {Word("shell"), Word("bugreport")});
    }
    if (command.compare(0, 9, "wait-for-") == 0) {
        // Any command beginning "wait-for-device" maps to "wait-for-any"; others such as
        // "wait-for-usb" are sent as typed.
        std::string word = command.compare(0, 15, "wait-for-device") == 0 ? "wait-for-any" : command;
        // The second answer comes when the phone does.
        if (AdbServiceCommand(target, prefix + ":" + word, output, AdbReplyWait::Unbounded) != 0) return 1;
        // Remaining words run as a new command on the same serial, as in "wait-for-device shell
        // ls".
        return args.empty() ? 0 : AdbDispatchWithSerial(output, target.serial, args);
    }
    if (command == "shortcut") return Framebuffer(target, args, output);
    if (command == "forward") return Forward(target, prefix, args, output);
    if (command == "ls") {
        if (args.size() != 1) return 1;
        return AdbListRemote(target, Remote(args[0]), output);
    }
    if (command == "push") {
        if (args.size() != 2) return 1;
        return AdbPush(target, args[0].wide, Remote(args[1]), output);
    }
    if (command == "pull") {
        if (args.empty() || args.size() > 2) return 1;
        // Without a local path, the pull lands in the current folder.
        return AdbPull(target, Remote(args[0]), args.size() == 2 ? args[1].wide : L".", output);
    }
    if (command == "install" || command == "uninstall") {
        // These handlers receive the command word too, so their own index 0 is "install" or
        // "uninstall".
        std::vector<AdbWord> own(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
        return command == "install" ? AdbInstallApk(target, own, output) : AdbUninstall(target, own, output);
    }
    if (command == "get-state" || command == "get-serialno" || command == "get-devpath") {
        if (!args.empty()) return 1;
        std::optional<std::string> answer = AdbQueryText(target, prefix + ":" + command, output);
        if (!answer) return 1;
        printf("%s\n", answer->c_str());
        return 0;
    }
    if (command == "status-window") return StatusWindow(target, prefix);
    if (command == "ppp") {
        fprintf(stderr, "error: adb %s not implemented on Win32\n", command.c_str());
        return -1;
    }
    if (command == "start-server") return AdbConnectService(target, "host:start-server", output) == 0 ? 0 : 1;
    if (command == "jdwp") return RunStream(target, "jdwp", output) ? 0 : 1;
    if (command == "help" || command == "/?") return 0;
    if (command == "version") {
        // The version numbers are fixed in the code.
        printf("Android Debug Bridge version %d.%d.%d\n", 1, 0, 31);
        return 0;
    }
    return 1;
}

int AdbRunCommandLine(const wchar_t* commandLine, std::string& output) {
    // An empty line would give the program's own path as its one word.
    if (!commandLine || !commandLine[wcsspn(commandLine, L" \t")]) return AdbDispatch(output, {});
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv) return 1;
    std::vector<AdbWord> words;
    // Too many words, or any code-page word longer than kAdbMaxWordBytes, returns 1 without
    // dispatching. argv is still freed first.
    bool fits = count >= 0 && static_cast<size_t>(count) <= kAdbMaxWords;
    for (int i = 0; fits && i < count; ++i) {
        AdbWord word{WideToAnsi(argv[i], kAdbWordCodePage), argv[i]};
        if (word.text.size() > kAdbMaxWordBytes) fits = false;
        words.push_back(std::move(word));
    }
    LocalFree(argv);
    return fits ? AdbDispatch(output, words) : 1;
}
