#pragma once
// A throw-away program folder and settings file for one test: sets ZENTHARION_HOME and
// ZENTHARION_REGISTRY for its lifetime and removes everything afterwards.
#include <string>

namespace zt::test {

class TempProgramFolder {
public:
    TempProgramFolder();
    ~TempProgramFolder();
    TempProgramFolder(const TempProgramFolder&) = delete;
    TempProgramFolder& operator=(const TempProgramFolder&) = delete;

    const std::string& Path() const { return path_; }            // the program folder
    const std::string& RegistryFile() const { return registry_; } // the settings file
    std::string File(const std::string& relative) const { return path_ + "/" + relative; }

    // Writes a file below the program folder, creating its folders.
    void WriteFile(const std::string& relative, const std::string& content) const;
    std::string ReadFile(const std::string& relative) const;

    // Installs a datasource as a package would: copies the library into
    // Datasources/<name>/ and writes the "Datasources" value name -> library file name.
    // Two datasources from one library are two copies (the loader keeps one handle per file).
    void InstallDatasource(const std::string& name, const std::string& libraryPath) const;
    // Installs a connection pack as a package would: copies the library to
    // Packages/<name>/<base>.so (base: the library's own name when empty) and writes the
    // "Packages" value name -> "<base>;<version>". Answers the package folder; a scripted
    // pack's control file goes there (tests/fixtures/test-pack/README.md).
    std::string InstallPackage(const std::string& name, const std::string& libraryPath,
                               const std::string& base = "", const std::string& version = "1.0.0") const;

private:
    std::string root_;
    std::string path_;
    std::string registry_;
    std::string oldHome_, oldRegistry_;
    bool hadHome_ = false, hadRegistry_ = false;
};

} // namespace zt::test
