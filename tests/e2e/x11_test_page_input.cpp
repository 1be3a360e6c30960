// Pages on a real X server (a private Xvfb), filled in through the server's
// keyboard and mouse (XTEST) as a user fills them in: the extraction's field
// box after its kind was ticked again, the lists of paths typed line by
// line, and a source column chosen for two standard columns.
#include "e2e/x11_session.h"
#include "support/prepared_table.h"

#include <QDir>

#include <string>

using namespace tally;
using tally::test::qt;
using tally::test::settle;
using V = std::vector<std::string>;
namespace fs = std::filesystem;

namespace {

class PagesOnX11 : public test::X11MainWindowTest {
  protected:
    // A picture into the build's render folder.
    static void save_picture(const QImage& picture, const QString& name)
    {
        const QString dir =
            qEnvironmentVariable("TALLY_BUILD_DIR", QDir::currentPath()) + QStringLiteral("/render");
        QDir().mkpath(dir);
        EXPECT_TRUE(!picture.isNull() &&
                    picture.save(dir + QStringLiteral("/") + name + QStringLiteral(".png")));
    }
    // A picture of the whole screen, as the server shows it.
    void render_screen(const QString& name)
    {
        settle();
        save_picture(input_.screen_image(), name);
    }

    test::TempDir dir_;
};

// The part of the item that the user sees: its own box, cut by every
// item above it that clips (a scrolling view), in scene coordinates.
QRectF visible_part(QQuickItem* item)
{
    QRectF seen = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    for (QQuickItem* up = item->parentItem(); up; up = up->parentItem())
        if (up->clip()) seen &= up->mapRectToScene(QRectF(0, 0, up->width(), up->height()));
    return seen;
}

// The nearest item above the text area that clips its lines: the view
// they scroll in.
QQuickItem* view_of(QQuickItem* area)
{
    for (QQuickItem* up = area->parentItem(); up; up = up->parentItem())
        if (up->clip()) return up;
    return area;
}

// Where the text cursor of the area stands, in scene coordinates.
QRectF cursor_in_scene(QQuickItem* area)
{
    return area->mapRectToScene(area->property("cursorRectangle").toRectF());
}

// Whether the window shows ink (anything darker than the light grey of the
// frames) between the text position before the cursor and the cursor: the
// character typed last is drawn.
bool last_character_drawn(QQuickWindow* window, QQuickItem* area)
{
    const int cursor = area->property("cursorPosition").toInt();
    QRectF before;
    QMetaObject::invokeMethod(area, "positionToRectangle", Q_RETURN_ARG(QRectF, before),
                              Q_ARG(int, cursor - 1));
    const QRectF after = area->property("cursorRectangle").toRectF();
    QRect glyph =
        area->mapRectToScene(QRectF(QPointF(before.left(), after.top()), after.bottomLeft())).toAlignedRect();
    const QImage picture = window->grabWindow();
    glyph &= picture.rect();
    for (int y = glyph.top(); y <= glyph.bottom(); ++y)
        for (int x = glyph.left(); x < glyph.right(); ++x)
            if (qGray(picture.pixel(x, y)) < 128) return true;
    return false;
}

} // namespace

// A list of paths takes lines typed one after another: once the tenth line
// is typed, the view has followed the cursor down to it and it stands in
// the field's frame; a line longer than the field is followed to its end
// the same way, and each way the field shows a scroll bar. Both lists of
// paths: the charge sets of 耗材/药品分析 and the files of 数据纵向合并.
TEST_F(PagesOnX11, APathListScrollsBothWaysAndFollowsTheCursor)
{
    struct Case {
        QString label;
        QString title;
        const char* area;
        bool tool;
        QString picture;
    } cases[] = {
        {QStringLiteral("耗材/药品分析"), QStringLiteral("耗材/药品分析"), "chargeArea", false,
         QStringLiteral("x11_MainHptMtlWindow_ten_charge_sets")},
        {QStringLiteral("数据纵向合并"), QStringLiteral("数据纵向合并"), "filesArea", true,
         QStringLiteral("x11_MainConcatWindow_ten_files")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.area);
        if (c.tool) input_.click(test::find_named(root(), QStringLiteral("buttonTool")));
        open_page_by_input(c.label, c.title);
        QQuickItem* area = on_page(c.area);
        ASSERT_NE(area, nullptr);
        QQuickItem* view = view_of(area);
        ASSERT_NE(view, area) << "the lines scroll in no view";
        // The end of the text, where the cursor stands, in sight in the
        // view (which may follow it a frame later), and drawn.
        auto expect_end_in_sight = [&](const char* what) {
            EXPECT_TRUE(
                test::wait_until([&] { return visible_part(area).contains(cursor_in_scene(area)); }, 2000))
                << what << " lies outside the view";
            settle();
            EXPECT_TRUE(last_character_drawn(window_, area))
                << "the last character of " << what << " is not drawn";
        };
        input_.click(view);
        ASSERT_TRUE(test::wait_until([&] { return area->hasActiveFocus(); })) << "the area took no keyboard";
        QStringList lines;
        for (int i = 1; i <= 10; ++i) {
            const QString line = qt((dir_ / "sets" / ("set" + std::to_string(i) + ".parquet")).string());
            if (i > 1) input_.enter();
            input_.type(line);
            lines << line;
        }
        ASSERT_TRUE(test::wait_until([&] { return area->property("text").toString() == lines.join('\n'); }))
            << area->property("text").toString().toStdString();
        expect_end_in_sight("the tenth line");
        render_screen(c.picture);

        // A line longer than the field, typed at the end.
        input_.enter();
        const QString long_line =
            qt((dir_ / std::string(40, 'x') / std::string(40, 'y') / std::string(40, 'z') / "set11.parquet")
                   .string());
        input_.type(long_line);
        ASSERT_TRUE(test::wait_until([&] { return area->property("text").toString().endsWith(long_line); }));
        expect_end_in_sight("the long line");
        for (const char* bar : {"horizontalBar", "verticalBar"}) {
            auto* b = view->findChild<QQuickItem*>(QString::fromLatin1(bar));
            if (!b) b = test::find_named(view->parentItem(), QString::fromLatin1(bar));
            ASSERT_NE(b, nullptr) << bar;
            EXPECT_TRUE(b->isVisible()) << bar << " not shown";
        }
        render_screen(c.picture + QStringLiteral("_long_line"));
    }
}

// 提取数据 sends the field its box shows: 住院/门诊数据 ticked, 项目名称
// chosen, the box clicked again to untick it and once more to tick it: the
// box shows nothing, as at the first tick, and 项目名称 chosen once more is
// what 提交 sends, with the values that choice lists. Another data set
// picked meanwhile lists its own values.
TEST_F(PagesOnX11, TheExtractionSendsTheFieldItsBoxShowsAfterTheKindIsTickedAgain)
{
    const fs::path project = dir_ / "project";
    const auto first =
        test::make_charge_table(project, "inpatient", {"患者姓名", "收费单价", "项目名称", "项目编码"},
                                {{"张三", "20", "血常规", "A1"}, {"李四", "8", "血糖", "B2"}});
    const auto second =
        test::make_charge_table(project, "outpatient", {"患者姓名", "收费单价", "项目名称", "项目编码"},
                                {{"王五", "3", "尿常规", "C3"}});
    open_page_by_input(QStringLiteral("提取数据"));
    pick_by_input(on_page("dataPicker"), first);
    QQuickItem* kind = on_page("checkBox1");
    QQuickItem* box = on_page("fieldBox");
    auto values = [&] { return page()->property("filterItems").toStringList(); };
    auto click_kind = [&](bool checked) {
        input_.click(kind);
        ASSERT_TRUE(test::wait_until([&] { return kind->property("checked").toBool() == checked; }))
            << (checked ? "not ticked" : "not unticked");
        settle();
    };

    click_kind(true);
    choose_by_input(box, QStringLiteral("项目名称"));
    ASSERT_TRUE(test::wait_until([&] {
        return values() == QStringList{"血常规", "血糖"};
    })) << values().join(',').toStdString();
    click_kind(false);
    click_kind(true);
    EXPECT_EQ(box->property("displayText").toString().toStdString(), "") << "ticked again";
    EXPECT_EQ(page()->property("field").toString().toStdString(), " ");
    choose_by_input(box, QStringLiteral("项目名称"));
    EXPECT_EQ(page()->property("field").toString().toStdString(), "项目名称");

    // A value of the list, clicked in the popup under the field, and 提交.
    input_.click(on_page("itemField"));
    QQuickItem* row = nullptr;
    ASSERT_TRUE(test::wait_until([&] {
        row = test::find_item(root(), [](QQuickItem* i) {
            return i->isVisible() && i->objectName() == QStringLiteral("searchRow") &&
                   i->property("entry").toString() == QStringLiteral("血糖");
        });
        return row != nullptr;
    })) << "血糖 is not in the popup";
    settle();
    input_.click(row);
    ASSERT_TRUE(test::wait_until(
        [&] { return on_page("itemField")->property("text").toString() == QStringLiteral("血糖"); }));
    EXPECT_EQ(submit_by_input(), V{"提取数据计算完成！"});
    EXPECT_EQ(test::read_file(project / "检查结果/提取数据/inpatient/血糖.csv"),
              "患者姓名,收费单价,项目名称,项目编码\n李四,8.0,血糖,B2\n");

    // Another data set picked while the kind is unticked: the same field
    // chosen again lists that set's values.
    click_kind(false);
    pick_by_input(on_page("dataPicker"), second);
    click_kind(true);
    choose_by_input(box, QStringLiteral("项目名称"));
    EXPECT_TRUE(test::wait_until([&] { return values() == QStringList{"尿常规"}; }))
        << values().join(',').toStdString();
}

// A source column chosen for two standard columns, an easy slip among the
// look-alike boxes: 提交 is refused with a message that names the source
// column and both standard columns, and nothing is written; the mapping
// put right converts.
TEST_F(PagesOnX11, AConversionRefusesASourceColumnChosenTwice)
{
    const fs::path source = dir_ / "project" / "charges.csv";
    fs::create_directories(source.parent_path());
    test::write_file(
        source, "病人ID,姓名,编码,名称,单价,数量,金额,时间\nP1,张三,A1,甲,10,1,10,2024-03-01 08:00:00\n");
    open_page_by_input(QStringLiteral("数据转换"));
    pick_by_input(on_page("sourcePicker"), source);
    input_.click(on_page("tabCharge"));
    QQuickItem* mapping = on_page("stackPage1");
    auto map = [&](const std::string& standard, const std::string& column) {
        choose_by_input(test::find_named(mapping, qt("map_" + standard)), qt(column));
    };
    // 姓名 for 收费单价 too.
    for (const auto& [standard, column] : test::charge_export_mapping())
        map(standard, standard == "收费单价" ? "姓名" : column);
    // The message is left on screen a while, to be looked at, then answered.
    QImage picture;
    int ticks = 0;
    const V messages = submit_by_input([&](QQuickWindow* w) {
        if (!picture.isNull() || !w->isExposed() || ++ticks < 10) return picture.isNull();
        picture = input_.screen_image();
        return false;
    });
    EXPECT_EQ(messages, V{"数据列 姓名 被同时选为标准列 患者姓名 和 收费单价，一个数据列只能对应一个标准列"});
    EXPECT_FALSE(fs::exists(source.parent_path() / "数据")) << "written before the refusal";
    save_picture(picture, QStringLiteral("x11_conversion_column_chosen_twice"));

    map("收费单价", "单价");
    EXPECT_EQ(submit_by_input(), V{"数据转换处理完成！"});
    EXPECT_TRUE(fs::exists(source.parent_path() / "数据/charges.parquet"));
}

int main(int argc, char** argv)
{
    return tally::test::run_on_private_display(argc, argv);
}
