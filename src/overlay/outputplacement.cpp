/*
 * Resolves the program output's Screen setting to a screen present now, works out where the
 * picture's top-left corner lands on that screen, and puts into words why the picture does not fit
 * or cannot go on air. findOutputScreen, centredPicturePlace and picturePlace feed pictureMisfit,
 * and programOutputRefusal chains them against the configuration file to choose which key to name.
 * Every function reads QGuiApplication::screens() when it is called, so its answer follows screens
 * as they come and go.
 */
#include "overlay/outputplacement.h"

#include "overlay/windowplacement.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>

#include <algorithm>

namespace quorvel::overlay {

QScreen* findOutputScreen(const QString& setting)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Only a setting made entirely of digits is an index; "-1" or "2a" is looked up as a name
    // instead.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(setting).hasMatch()) {
        bool ok = false;
        const int i = setting.toInt(&ok);
        // A digit string too long for an int leaves ok false and gives null, as does an index
        // equal to or past the count.
        return ok && i < screens.size() ? screens[i] : nullptr;
    }
    // The first screen with that name wins; programOutputRefusal catches names that more than one
    // screen shares.
    for (QScreen* screen : screens) {
        if (screen->name() == setting)
            return screen;
    }
    return nullptr;
}

QString presentScreens()
{
    QStringList present;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (qsizetype i = 0; i < screens.size(); ++i)
        present.append(QString::number(i) + u' ' + screens[i]->name());
    return present.isEmpty() ? QStringLiteral("none") : present.join(QStringLiteral(", "));
}

QPoint centredPicturePlace(QSize screen)
{
    // The screen's rectangle starts at 0, 0, so the place is relative to the screen and not to the
    // desktop.
    return centredPosition(QRect(QPoint(0, 0), screen), QSize(kClientWidth, kClientHeight));
}

QPoint picturePlace(const ProgramOutputConfig& config, QPoint defaultPlace)
{
    // Each coordinate falls back on its own: with only Left configured, x is Left and y is the
    // centred y.
    return QPoint(config.left.value_or(defaultPlace.x()), config.top.value_or(defaultPlace.y()));
}

QString pictureMisfit(QSize screen, QPoint place, int height)
{
    const QRect picture(place, QSize(kClientWidth, height));
    // The whole picture must lie inside. At place 0, 0 on a 1600-wide screen, 1629 wide does not
    // fit; a picture whose right edge ends exactly at the screen's edge does.
    if (QRect(QPoint(0, 0), screen).contains(picture))
        return {};
    return QStringLiteral("a screen of %1 x %2 is too small for the %3 x %4 picture at %5, %6")
        .arg(screen.width())
        .arg(screen.height())
        .arg(kClientWidth)
        .arg(height)
        .arg(place.x())
        .arg(place.y());
}

Text programOutputRefusal(const ConfigFile& file)
{
    const ProgramOutputConfig& output = file.config.programOutput;
    if (output.screen.isEmpty())
        return {};
    const auto refuse = [&](const char* key, const QString& why) {
        return configRefusal(file.path, QStringLiteral("ProgramOutput"), QLatin1String(key), why);
    };
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Counted before findOutputScreen runs, because that function would silently take the first of
    // several screens with the same name.
    const auto named =
        std::count_if(screens.begin(), screens.end(), [&](const QScreen* s) { return s->name() == output.screen; });
    if (named > 1)
        return refuse("Screen",
                      QStringLiteral("%1 screens are named %2: choose one by its index, 0 to %3")
                          .arg(named)
                          .arg(output.screen)
                          .arg(screens.size() - 1));
    const QScreen* screen = findOutputScreen(output.screen);
    if (!screen)
        return {};
    const QString which = QStringLiteral("screen %1 (%2)").arg(output.screen, screen->name());
    if (screen == QGuiApplication::primaryScreen())
        return refuse("Screen",
                      QStringLiteral("%1 is the screen the operator's window opens on; the output needs a "
                                     "screen of its own")
                          .arg(which));
    const QSize size = screen->geometry().size();
    const QPoint place = picturePlace(output, centredPicturePlace(size));
    // Checked with the full client height, not the reduced strip height.
    const QString misfit = pictureMisfit(size, place);
    if (misfit.isEmpty())
        return {};
    // A screen with room for the picture somewhere: the place is what pushes it off.
    if (size.width() >= kClientWidth && (place.x() < 0 || place.x() + kClientWidth > size.width()) && output.left)
        return refuse("Left",
                      QStringLiteral("%1 puts the picture outside %2: %3").arg(*output.left).arg(which, misfit));
    if (size.height() >= kClientHeight && (place.y() < 0 || place.y() + kClientHeight > size.height()) && output.top)
        return refuse("Top", QStringLiteral("%1 puts the picture outside %2: %3").arg(*output.top).arg(which, misfit));
    // No configured coordinate alone is the cause, so the screen is named.
    return refuse("Screen", QStringLiteral("%1: %2").arg(which, misfit));
}

} // namespace quorvel::overlay
