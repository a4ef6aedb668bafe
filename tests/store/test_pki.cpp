/*
 * Builds with OpenSSL, in memory, the keys and certificates a TLS test needs: a self-signed
 * authority, a server certificate signed by it, and a separate account key. The constructor turns
 * them into PEM text and keeps only the account key as an object, with which accountSigned() later
 * checks signatures. The helpers report failed key generation, encoding, extensions and signing by
 * throwing std::runtime_error.
 */
#include "test_pki.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>

namespace korvane::testing {

namespace {

std::shared_ptr<EVP_PKEY> newRsaKey() {
    std::shared_ptr<EVP_PKEY> key(EVP_RSA_gen(2048), EVP_PKEY_free);
    if (!key) throw std::runtime_error("RSA key generation failed");
    return key;
}

template <typename Write>
std::string pem(Write write) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!bio || write(bio.get()) != 1) throw std::runtime_error("PEM encoding failed");
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    // The bytes belong to the BIO and carry no terminating zero, so they are copied by size before
    // the BIO is freed on return.
    return std::string(data, size_t(size));
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!extension || X509_add_ext(cert, extension, -1) != 1)
        throw std::runtime_error("certificate extension refused");
    // X509_add_ext stores a copy, so this one still has to be freed here.
    X509_EXTENSION_free(extension);
}

using Certificate = std::unique_ptr<X509, decltype(&X509_free)>;

// A certificate for `key`, valid from an hour ago for a day, signed by
// `issuerKey` (itself when `issuer` is null).
Certificate certificate(EVP_PKEY* key, const std::string& commonName, X509* issuer,
                        EVP_PKEY* issuerKey, long serial) {
    Certificate cert(X509_new(), X509_free);
    // Versions count from zero: 2 means X.509 v3, the first version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    // A self-signed certificate takes its issuer name from itself, so the subject must be filled
    // in before this point.
    X509* signer = issuer ? issuer : cert.get();
    X509_set_issuer_name(cert.get(), X509_get_subject_name(signer));
    if (!issuer) {
        addExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        addExtension(cert.get(), signer, NID_basic_constraints, "CA:FALSE");
        // TLS clients match the host against this name, so it has to equal the name the client
        // connects to or expects.
        addExtension(cert.get(), signer, NID_subject_alt_name, ("DNS:" + commonName).c_str());
    }
    // Signing comes last because the signature covers all that was set above. X509_sign returns
    // the signature's size, and 0 on failure.
    if (X509_sign(cert.get(), issuerKey, EVP_sha256()) == 0)
        throw std::runtime_error("certificate signing failed");
    return cert;
}

std::string privateKeyPem(EVP_PKEY* key) {
    return pem([key](BIO* bio) {
        // No cipher is given, so the key is written unencrypted and can be read without a
        // passphrase.
        return PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    });
}

std::string certificatePem(X509* cert) {
    return pem([cert](BIO* bio) { return PEM_write_bio_X509(bio, cert); });
}

}  // namespace

TestPki::TestPki(const std::string& serverName) : m_account(newRsaKey()) {
    const auto caKey = newRsaKey();
    const auto ca = certificate(caKey.get(), "Korvane test CA", nullptr, caKey.get(), 1);
    const auto key = newRsaKey();
    const auto server = certificate(key.get(), serverName, ca.get(), caKey.get(), 2);
    caCertificate = certificatePem(ca.get());
    serverCertificate = certificatePem(server.get());
    serverKey = privateKeyPem(key.get());
    accountKey = privateKeyPem(m_account.get());
}

bool TestPki::accountSigned(const std::string& data, const std::string& signature) const {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Verification gives 1 for a match, 0 for a mismatch and may give a negative number on errors,
    // so only a comparison with 1 keeps an error from counting as true.
    return ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_account.get()) == 1 &&
           EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(signature.data()),
                            signature.size(), reinterpret_cast<const unsigned char*>(data.data()),
                            data.size()) == 1;
}

}  // namespace korvane::testing
