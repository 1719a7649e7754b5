// Present on purpose: the probe's one real source.
