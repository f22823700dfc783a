<?php
$title = 'About the Demo';
include __DIR__ . '/inc/header.php';
?>
<h1>About</h1>
<p>Today is <?= date('l, j F Y') ?>.</p>
<p><button onclick="window.close()">Close the program</button></p>
<?php include __DIR__ . '/inc/footer.php'; ?>
