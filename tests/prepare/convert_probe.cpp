// Converts source files the way the page "数据转换" does, in a process of its
// own, so that tests can run several conversions side by side or kill one.
//   tally_convert_probe 收费数据|耗材数据 <source.csv>...
// Source files have the header of conversion_probe.h. Prints every message
// shown; the status is 0 when each conversion ended in success.
#include "feedback/step_pump.h"
#include "prepare/conversion.h"
#include "support/conversion_probe.h"
#include "support/recording_dialog_service.h"

#include <QGuiApplication>

#include <iostream>
#include <string>

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "usage: tally_convert_probe <data type> <source>...\n";
        return 2;
    }
    tally::feedback::set_fixed_pauses_enabled(false);
    tally::feedback::RecordingDialogService dialogs;
    tally::feedback::ScopedDialogService scoped(dialogs);
    const std::string type = argv[1];
    const auto mapping =
        type == "耗材数据" ? tally::test::probe_consumables_mapping() : tally::test::probe_charge_mapping();
    bool ok = true;
    for (int i = 2; i < argc; ++i) {
        const size_t before = dialogs.messages().size();
        tally::prepare::hpt_preprocessing(std::filesystem::path(argv[i]), mapping, type);
        const auto messages = dialogs.messages();
        for (size_t m = before; m < messages.size(); ++m) {
            std::cout << messages[m] << std::endl;
            ok = ok && messages[m] == "数据转换处理完成！";
        }
        ok = ok && messages.size() == before + 1;
    }
    return ok ? 0 : 1;
}
