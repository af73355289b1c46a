/*
 * Provides a certificate and key pair for local TLS, reusing the files when both exist. Otherwise
 * it makes a P-256 key, fills in a certificate, signs it with that same key, and writes both to
 * temporary files that are then renamed into place.
 */
#include "services/voice/DevCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace voicesvc {

namespace fs = std::filesystem;

namespace {

// unique_ptr calls this only for a non-null pointer, so a failed fopen needs no special case.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

// The certificate is passed as both issuer and subject, as it signs itself. Its public key must be
// set already, because the "hash" value is computed from it. X509_add_ext stores a copy, so the
// extension is freed here.
void AddExtension(X509* cert, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("certificate extension could not be made");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

}  // namespace

DevIdentity EnsureDevIdentity(const fs::path& dataFolder) {
    DevIdentity id{dataFolder / "voice-service-cert.pem", dataFolder / "voice-service-key.pem"};
    std::error_code ec;
    fs::create_directories(dataFolder, ec);
    // The two files belong together, so if either is missing both are made anew.
    if (fs::exists(id.certificateFile) && fs::exists(id.keyFile)) return id;

    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    if (!key) throw std::runtime_error("key generation failed");
    std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
    // The field counts from zero: 2 means X.509 version 3, which extensions require.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial number positive and within 16 bytes when encoded.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past tolerates a client whose clock runs slightly behind; the end is
    // 365 days from now.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 60L * 60 * 24 * 365);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("voice-service development"), -1, -1,
                               0);
    X509_set_issuer_name(cert.get(), name);
    AddExtension(cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    AddExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    AddExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost");
    AddExtension(cert.get(), NID_subject_key_identifier, "hash");
    // Signing comes last because the signature covers all the fields and extensions set above.
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");

    // The key file is created owner-only before anything is written to it.
    const fs::path keyTemp = id.keyFile.string() + ".tmp";
    // With mask 077 the usual 0666 of fopen becomes 0600. The mask belongs to the whole process,
    // so it is restored right after the open.
    const mode_t old = ::umask(077);
    std::unique_ptr<FILE, FileCloser> keyOut(std::fopen(keyTemp.c_str(), "wb"));
    ::umask(old);
    if (!keyOut || !PEM_write_PrivateKey(keyOut.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        throw std::runtime_error("key file could not be written");
    // Closing flushes the buffered data before the rename.
    keyOut.reset();
    const fs::path certTemp = id.certificateFile.string() + ".tmp";
    std::unique_ptr<FILE, FileCloser> certOut(std::fopen(certTemp.c_str(), "wb"));
    if (!certOut || !PEM_write_X509(certOut.get(), cert.get()))
        throw std::runtime_error("certificate file could not be written");
    certOut.reset();
    // A rename replaces the target in one step, so a reader does not meet a half-written file
    // under the final name.
    fs::rename(keyTemp, id.keyFile);
    fs::rename(certTemp, id.certificateFile);
    return id;
}

}  // namespace voicesvc
