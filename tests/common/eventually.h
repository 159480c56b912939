// A wait in a GoogleTest case of a Qt object, with the events handled, for a condition to
// hold. Qt's QTRY_VERIFY is no help there: outside a Qt Test run its failure returns from
// the case and fails nothing, so that a wait which timed out passes.
#pragma once

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

// Whether done() held within ms.
inline bool Eventually(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(10);
    }
    return true;
}
