<?php
$title = 'Demo Home';
include __DIR__ . '/inc/header.php';
$sum = array_sum(range(1, 10));
?>
<h1>Welcome to the demo site</h1>
<p id="computed">PHP computed 1 + 2 + ... + 10 = <?= $sum ?>.</p>
<p>This site is a folder of PHP pages that korvane turns into a desktop program.</p>
<?php include __DIR__ . '/inc/footer.php'; ?>
