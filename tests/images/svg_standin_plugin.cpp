// Stands in for Qt's SVG image plugin, absent here but common where the program is deployed: it claims SVG
// bodies by their content and, as the real reader does for an <image> element, reads the local file that
// the body names.
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QImageIOPlugin>

namespace {

bool looks_like_svg(QIODevice* device) { return device && device->peek(512).contains("<svg"); }

class StandInSvgHandler : public QImageIOHandler {
public:
    bool canRead() const override { return looks_like_svg(device()); }

    bool read(QImage* image) override {
        static constexpr QByteArrayView attribute = "xlink:href=\"";
        const QByteArray body = device()->readAll();
        const qsizetype begin = body.indexOf(attribute);
        if (begin < 0) return false;
        const qsizetype from = begin + attribute.size();
        const qsizetype end = body.indexOf('"', from);
        if (end < 0) return false;
        *image = QImage(QString::fromUtf8(body.mid(from, end - from)));
        return !image->isNull();
    }
};

}  // namespace

class StandInSvgPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "svg_standin_plugin.json")
public:
    Capabilities capabilities(QIODevice* device, const QByteArray& format) const override {
        if (format == "svg") return CanRead;
        if (!format.isEmpty()) return {};
        return looks_like_svg(device) ? CanRead : Capabilities{};
    }

    QImageIOHandler* create(QIODevice* device, const QByteArray& format) const override {
        auto* handler = new StandInSvgHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("svg") : format);
        return handler;
    }
};

#include "svg_standin_plugin.moc"
