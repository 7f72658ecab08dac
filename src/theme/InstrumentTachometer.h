#pragma once
#include <QQuickPaintedItem>
#include <QString>

#include <cstring>
#include <type_traits>

// The round rpm gauge: dial, red zone, ticks every 250 rpm numbered every 1000, progress arc,
// needle, hub and the three centred texts. Stateless: it redraws from its inputs whenever one
// changes. What goes where is KLTachometerGeometry's.
class KLInstrumentTachometer : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(double rpm READ rpm WRITE setRpm NOTIFY inputsChanged)
    Q_PROPERTY(double maxRpm READ maxRpm WRITE setMaxRpm NOTIFY inputsChanged)
    Q_PROPERTY(double redlineStart READ redlineStart WRITE setRedlineStart NOTIFY inputsChanged)
    Q_PROPERTY(QString subtitle READ subtitle WRITE setSubtitle NOTIFY inputsChanged)
    Q_PROPERTY(QString activeMapLabel READ activeMapLabel WRITE setActiveMapLabel NOTIFY inputsChanged)
public:
    explicit KLInstrumentTachometer(QQuickItem *parent = nullptr);

    double rpm() const { return m_rpm; }
    double maxRpm() const { return m_maxRpm; }
    double redlineStart() const { return m_redlineStart; }
    const QString &subtitle() const { return m_subtitle; }
    const QString &activeMapLabel() const { return m_activeMapLabel; }
    void setRpm(double v) { set(m_rpm, v); }
    void setMaxRpm(double v) { set(m_maxRpm, v); }
    void setRedlineStart(double v) { set(m_redlineStart, v); }
    void setSubtitle(const QString &v) { set(m_subtitle, v); }
    void setActiveMapLabel(const QString &v) { set(m_activeMapLabel, v); }

    void paint(QPainter *painter) override;

signals:
    void inputsChanged();

private:
    template<typename T>
    void set(T &field, const T &value)
    {
        // Compared bitwise for doubles, so that NaN → NaN does not repaint forever.
        if constexpr (std::is_same_v<T, double>) {
            if (std::memcmp(&field, &value, sizeof(double)) == 0)
                return;
        } else if (field == value) {
            return;
        }
        field = value;
        emit inputsChanged();
        update();
    }

    double m_rpm = 0;
    double m_maxRpm = 6000;
    double m_redlineStart = 4800;
    QString m_subtitle;
    QString m_activeMapLabel;
};
