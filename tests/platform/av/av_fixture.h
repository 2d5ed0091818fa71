#pragma once
// Media tests play real sound into a PulseAudio null sink that the test starts; where none
// can be started they skip and say why.

#include "support/audio_services.h"
#include "support/event_loop.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

class AvFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString why;
        if (!testsupport::startNullAudioSink(&why))
            GTEST_SKIP() << "no audio output: " << why.toStdString();
    }

    // A WAV file of `seconds` in the test's folder.
    QUrl wavFile(const QString &name, double seconds)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(testsupport::makeWav(seconds));
        return QUrl::fromLocalFile(f.fileName());
    }

    QTemporaryDir m_dir;
};
