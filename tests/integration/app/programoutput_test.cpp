/*
 * Starts the form with and without a program output and checks what mLog says and which top-level
 * windows exist. The second window is found by its object name among the application's top-level
 * widgets.
 */
#include "appfixture.h"

#include <QApplication>
#include <QScreen>

using namespace quorvel;
using overlay::El;

namespace {

QWidget* programOutputWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("programOutput"))
            return w;
    }
    return nullptr;
}

} // namespace

TEST_F(AppFixture, AProgramOutputWhoseScreenIsMissingIsSaidOnceInMLogAndTheWindowGoesOn)
{
    config.programOutput.screen = QStringLiteral("HDMI-9");
    startForm();
    // with the screens that are there, as the setting would name them (one under this platform)
    ASSERT_EQ(QGuiApplication::screens().size(), 1);
    // Built from the primary screen's name; the assertion above makes it the only screen.
    const Text line("Program output: screen HDMI-9 is not there; waiting for it; screens: 0 " +
                    QGuiApplication::primaryScreen()->name().toLatin1());
    ASSERT_TRUE(waitUntil([&] { return contains(El::mLog, line); }));
    // More turns of the loop give the window the chance to repeat the line; it must still be there
    // only once.
    runEventsFor(300);
    EXPECT_EQ(count(El::mLog, line), 1);
    EXPECT_TRUE(form->view().isVisible());
    ASSERT_NE(programOutputWindow(), nullptr);
    EXPECT_FALSE(programOutputWindow()->isVisible());
}

TEST_F(AppFixture, WithoutAProgramOutputThereIsNoSecondWindowAndNoWordOfIt)
{
    startForm();
    runEventsFor(300);
    // With no program output configured, no top-level window named programOutput exists at all.
    EXPECT_EQ(programOutputWindow(), nullptr);
    for (const Text& line : lines(El::mLog))
        EXPECT_FALSE(line.startsWith("Program output")) << line.constData();
}
