// Opening one page after another in the real main window prints nothing: no
// QML warning while a page is built, shown or dropped for the next one.
#include "e2e/main_window_driver.h"

using namespace tally;

class PageWarnings : public test::MainWindowTest {};

TEST_F(PageWarnings, OpeningEveryPageOfTheMedicalMenuWarnsOfNothing)
{
    const QStringList pages = {"数据转换", "提高标准",     "重复收费",      "批量重复收费",
                               "超限收费", "批量超限收费", "耗材/药品分析", "检查总结",
                               "提取数据", "数据格式要求", "匹配原始数据",  "数据转换"};
    for (const QString& label : pages) {
        SCOPED_TRACE(label.toStdString());
        open_page(label);
        EXPECT_EQ(warnings_, std::vector<std::string>{});
    }
}
