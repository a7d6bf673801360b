#include "gui/icons.h"

#include <QPainter>
#include <QPixmap>

// The pictures live in a static library, whose resources the linker keeps
// only when something names them.
static void InitIconResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(icons);
    return true;
  }();
  (void)done;
}

namespace {

QString OwnPath(const char* name) { return QStringLiteral(":/icons/") + QString::fromUtf8(name) + ".svg"; }

// A picture greyed out for both modes, so a view that draws the normal mode
// still shows the entry as disabled.
QIcon Greyed(const QIcon& icon) {
  QIcon out;
  for (int size : {16, 24, 32}) {
    QPixmap grey = icon.pixmap(size, size, QIcon::Disabled);
    out.addPixmap(grey, QIcon::Normal);
    out.addPixmap(grey, QIcon::Disabled);
  }
  return out;
}

}  // namespace

QIcon OwnIcon(const char* name) {
  InitIconResources();
  return QIcon(OwnPath(name));
}

QIcon ThemedIcon(const char* name) { return QIcon::fromTheme(QString::fromUtf8(name), OwnIcon(name)); }

QIcon SlotIcon(int image) {
  static const char* const names[] = {"netcrane-slot-0", "netcrane-slot-1", "netcrane-slot-2",
                                      "netcrane-slot-3", "netcrane-slot-4", "netcrane-slot-5",
                                      "netcrane-slot-6", "netcrane-slot-7"};
  return OwnIcon(names[image >= 0 && image < 8 ? image : 0]);
}

QIcon FileKindIcon(int kind) {
  static const QIcon page = OwnIcon("netcrane-page"), disabledPage = Greyed(page),
                     image = OwnIcon("netcrane-image"), media = OwnIcon("netcrane-media"),
                     archive = OwnIcon("netcrane-archive"), file = OwnIcon("netcrane-file");
  switch (kind) {
    case 1:
    case 10:
      return page;
    case 11:
      return disabledPage;
    case 3:
    case 4:
      return image;
    case 5:
    case 6:
      return media;
    case 8:
      return archive;
    default:
      return file;
  }
}

QIcon PageTreeIcon(int image) {
  QIcon icon = OwnIcon(image == 1 || image == 3 ? "netcrane-address-open" : "netcrane-address");
  return image >= 2 ? Greyed(icon) : icon;
}

QIcon AppIcon() { return OwnIcon("netcrane"); }
