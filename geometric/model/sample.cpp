// Geometric-distribution models.
