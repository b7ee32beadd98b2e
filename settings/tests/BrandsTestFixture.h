#pragma once

// A brand library of its own for each test: preferences and brands folder in
// a temporary folder, and the fixture brand "Harbour Lab" (commented
// `_brand.yml`, two colours, a serif body face, a light logo) copied there so
// an import never reads from the source tree's folder.

#include "brands/BrandLibraryStore.h"
#include "platform/PreferencesStore.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace lumivarka::testing {

class BrandsTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_defaults = std::make_unique<PreferencesStore>(path(u"prefs.ini"));
        m_store = std::make_unique<BrandLibraryStore>(*m_defaults, path(u"brands"));
        const QString source = QStringLiteral(LUMIVARKA_TEST_FIXTURES "/lab");
        ASSERT_TRUE(QDir().mkpath(path(u"lab/logos")));
        for (const QString& name : {QStringLiteral("_brand.yml"), QStringLiteral("logos/mark.png")})
            ASSERT_TRUE(QFile::copy(source + u'/' + name, path(u"lab/") + name));
    }

    QString path(QStringView name) const { return m_dir.filePath(name.toString()); }
    QString labBrandFile() const { return path(u"lab/_brand.yml"); }
    BrandLibraryStore& store() { return *m_store; }

    static QByteArray readFile(const QString& file)
    {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }
    QString brandFile(const QUuid& id) const
    {
        return BrandLibrary::brandFolder(m_store->root(), id) + QStringLiteral("/_brand.yml");
    }

    // Imports the fixture brand into the library; its entry.
    BrandLibraryEntry importLab()
    {
        BrandLibrary library = m_store->library();
        auto entry = library.importBrand(labBrandFile(), m_store->root());
        EXPECT_TRUE(entry.has_value());
        m_store->setLibrary(library);
        return *m_store->library().entry(entry->id);
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<PreferencesStore> m_defaults;
    std::unique_ptr<BrandLibraryStore> m_store;
};

} // namespace lumivarka::testing
