// placeholder until the page scripts land
