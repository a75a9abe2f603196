target_compile_definitions(${name} PRIVATE
  KS_QUANTILES_CSV="${PROJECT_SOURCE_DIR}/reference/data/kolmogorov_quantiles.csv")
