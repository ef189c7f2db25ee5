/*
 * Keeps accessibility hints as dynamic properties on the widgets and answers Qt's accessibility
 * queries from them. Each setter makes sure the factory is installed, writes its property and,
 * where needed, drops an interface built before the mark, so that the next query goes through
 * marked(). The role is fixed when a MarkedWidget is built, while its name and state are read from
 * the widget at each query.
 */
#include "app/look/AccessibleMarks.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLabel>

#include <memory>

namespace kelmora {

namespace {

// An unset property reads as an invalid QVariant, which tells an unmarked widget from one marked
// false.
constexpr const char* headingMark = "kelmoraHeading";
constexpr const char* decorationMark = "kelmoraDecoration";
constexpr const char* selectedMark = "kelmoraSelected";

// A widget as the accessibility tree sees it, with its marks.
class MarkedWidget final : public QAccessibleWidget {
public:
    // A heading mark wins over a decoration mark; a widget with neither, so one that carries only
    // the selected mark, becomes a list item.
    explicit MarkedWidget(QWidget* widget)
        : QAccessibleWidget(widget, widget->property(headingMark).toBool()      ? QAccessible::Heading
                                    : widget->property(decorationMark).toBool() ? QAccessible::Graphic
                                                                                : QAccessible::ListItem) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) {
            if (!widget()->accessibleName().isEmpty()) return widget()->accessibleName();
            if (const auto* label = qobject_cast<const QLabel*>(widget())) return label->text();
        }
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        auto state = QAccessibleWidget::state();
        if (widget()->property(decorationMark).toBool()) state.invisible = true;
        // Tests that the mark exists, not that it is true: a row marked false is still announced
        // as selectable.
        if (widget()->property(selectedMark).isValid()) {
            state.selectable = true;
            state.selected = widget()->property(selectedMark).toBool();
        }
        return state;
    }
};

QAccessibleInterface* marked(const QString&, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget) return nullptr;
    // Null passes the question on, so unmarked widgets keep Qt's usual interface.
    if (!widget->property(headingMark).isValid() && !widget->property(decorationMark).isValid() &&
        !widget->property(selectedMark).isValid()) {
        return nullptr;
    }
    // The accessibility framework owns the interfaces it asks for.
    return std::make_unique<MarkedWidget>(widget).release();
}

// An interface made before the mark (a label announces its text as soon as it has one) would
// hide it: it is dropped, and the next question builds one that knows the mark.
void forgetUnmarkedInterface(QWidget& widget) {
    auto* interface = QAccessible::queryAccessibleInterface(&widget);
    if (interface && !dynamic_cast<MarkedWidget*>(interface)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(interface));
    }
}

}  // namespace

void AccessibleMarks::install() {
    static const bool installed = [] {
        QAccessible::installFactory(&marked);
        return true;
    }();
    (void)installed;
}

void AccessibleMarks::markHeading(QWidget& widget) {
    install();
    widget.setProperty(headingMark, true);
    forgetUnmarkedInterface(widget);
}

void AccessibleMarks::markDecoration(QWidget& widget) {
    install();
    widget.setProperty(decorationMark, true);
    forgetUnmarkedInterface(widget);
}

void AccessibleMarks::setSelected(QWidget& widget, bool selected) {
    install();
    // An unset mark also converts to false, so without the validity test a first call with false
    // would be taken for a repeat and the row would never become selectable.
    if (widget.property(selectedMark).isValid() && widget.property(selectedMark).toBool() == selected) return;
    const bool first = !widget.property(selectedMark).isValid();
    widget.setProperty(selectedMark, selected);
    if (first) forgetUnmarkedInterface(widget);
    if (QAccessible::isActive()) {
        QAccessible::State changed;
        // The bits of this event name what changed, not the new value, so it is set on deselection
        // too; the new value is read from state().
        changed.selected = true;
        QAccessibleStateChangeEvent event(&widget, changed);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace kelmora
