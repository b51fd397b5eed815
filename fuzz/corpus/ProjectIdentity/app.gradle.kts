android {
    namespace = "com.example.k"
    defaultConfig {
        applicationId = "com.example.k"
    }
    buildTypes { debug { applicationIdSuffix = ".debug" } }
}
// compose
